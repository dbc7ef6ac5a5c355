package stackqueue

// Stack is a LIFO stack built on two queues: values are only enqueued at a queue's back and
// dequeued at its front.
type Stack struct {
	// TODO: implement internal fields
}

// New returns an empty stack.
func New() *Stack {
	panic("not implemented")
}

// Push adds val on top.
func (s *Stack) Push(val int) {
	panic("not implemented")
}

// Pop removes and returns the top value; it panics when the stack is empty.
func (s *Stack) Pop() int {
	panic("not implemented")
}

// Peek returns the top value; it panics when the stack is empty.
func (s *Stack) Peek() int {
	panic("not implemented")
}

// Len returns the number of values.
func (s *Stack) Len() int {
	panic("not implemented")
}

// IsEmpty reports whether the stack holds no value.
func (s *Stack) IsEmpty() bool {
	panic("not implemented")
}
