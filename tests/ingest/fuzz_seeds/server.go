…package cmd

import "testing"

func (s *Server) Start() error {
	go run()
	defer s.mu.Unlock()
	return nil
}

func TestX(t *testing.T) {}

func TestY(b *testing.B) {}

func BenchmarkY(b *testing.B) {}

func ExampleZ() {}

func init() {}

func init() {}

func pair() (int, error) { return 0, nil }

func bare() error { return nil }

func mine() *MyError { return nil }

func (s *Server) named(x int) (n int, err error) { return 0, nil }

func sum(xs ...int) int { return 0 }

func (s Server) each(f func(), xs ...int) {}

func branchy(a, b, c bool) {
	if a && b || c {
	}
	for {
	}
	os.Open("x")
	f := func() { helper() }
	f()
}

func (s Stack[T]) Peek() T { var t T; return t }

func (s *Stack[T]) Push(v T) {}

type Point struct {
	X, Y int
	z    string
}

type reader interface {
	Read() error
	io.Closer
}

type (
	Celsius float64
	Handler func(int)
	Set     map[string]bool
)

type Alias = int

func external()
