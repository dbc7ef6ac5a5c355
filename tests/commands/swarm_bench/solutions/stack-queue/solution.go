package stackqueue

type Stack struct{ q1, q2 []int }

func New() *Stack { return &Stack{} }

// Push enqueues into the empty queue, then moves the rest behind it, so q1's front is the top.
func (s *Stack) Push(val int) {
	s.q2 = append(s.q2, val)
	for len(s.q1) > 0 {
		s.q2 = append(s.q2, s.q1[0])
		s.q1 = s.q1[1:]
	}
	s.q1, s.q2 = s.q2, s.q1[:0]
}

func (s *Stack) Pop() int {
	if len(s.q1) == 0 {
		panic("empty stack")
	}
	v := s.q1[0]
	s.q1 = s.q1[1:]
	return v
}

func (s *Stack) Peek() int {
	if len(s.q1) == 0 {
		panic("empty stack")
	}
	return s.q1[0]
}

func (s *Stack) Len() int      { return len(s.q1) }
func (s *Stack) IsEmpty() bool { return len(s.q1) == 0 }
