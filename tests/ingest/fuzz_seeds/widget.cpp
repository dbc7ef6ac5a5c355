‡#define LOG(...) f(__VA_ARGS__)
#define CAT(a, b) a##b
#define N 1

namespace a {
namespace b {
void inner() {}
}
}

namespace a::b {
void flat() {}
}

class Foo;

template <class T>
class V {
 public:
  void get() { return; }
};

class Widget : public Base<A, B> {
 public:
  Widget() {}
  ~Widget() {}
  virtual void draw() override { helper(); obj.f(); p->f(); ns::f(); f<int>(); std::make_unique<T>(); (*fp)(); }
  bool operator==(const Widget& o) const { return true; }
 private:
  int x;
  void hidden();
  template <class T> void h();
 protected:
  static int count() { return 0; }
};

Widget::~Widget() {}
void Widget::draw() {}
Vec Vec::operator+(const Vec& o) { return o; }
Widget::Widget(int x) {}

int main() { if (a && b) { } return 0; }

int* ptr_out() { return nullptr; }
int& ref_out() { static int x; return x; }

void risky() noexcept { auto p = reinterpret_cast<char*>(0); goto done; done: return; }

void braces(std::vector<int> v = {}) noexcept {}

class Abstract { virtual void f() = 0; };
class Poly { /* virtual thing */ virtual void g(); };
class Fin final : public virtual B {};
struct S : Base { int a; void m(); };

enum class Color : std::uint8_t { Red, Green };
enum E : int { X };
enum Plain { P1 };

namespace n {
union Un { int a; float b; };
enum InNs { Q };
}

typedef struct Point { int x; } Point;
typedef struct { int y; } Anon;
typedef union UU { int a; } UU;
using Alias = int;
template <class T> using Vec2 = std::vector<T>;

void lambdas() { auto l = [] { inner_call(); if (x) {} }; class Local { void m() { deep(); } }; }
