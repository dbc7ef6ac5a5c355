ˆfunc first() {}

public func f() { helper() }
@objc public func g() {}
fileprivate func h() {}
static func s() {}
func load() async throws -> Data { try? risky(); try plain() }
func re() rethrows {}
func gen<T>(x: T) {}
func set(x: Set<Int>) {}
func arrow() -> Int { return 1 }
@Test func testParse() { if a && b {} }

class Parser: Base, Codable {
  var a = 1
  let b = 2
  func parse() {
    func nested() { inner() }
    obj.save()
    a.b.c()
    self.reload()
    Point(x: 1)
  }
  init() { setup() }
  convenience init?(x: Int) {}
  deinit { cleanup() }
  subscript(i: Int) -> Int { return i }
  public class func make() {}
}

final class Final<T> where T: Equatable {}

struct Item {}
struct Item {}

protocol Shape {
  func area() -> Double
  var name: String { get }
}

struct S {}
protocol S {}

enum Dir { case up, down
  case left(Int, String)
}

extension Parser {
  func extra() {}
}

init() {}

public typealias Callback = () -> Void

actor Counter {}
