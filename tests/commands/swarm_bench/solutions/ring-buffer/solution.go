package ringbuffer

type RingBuffer struct {
	data       []int
	head, size int
}

func New(capacity int) *RingBuffer { return &RingBuffer{data: make([]int, capacity)} }

func (r *RingBuffer) Write(val int) bool {
	if r.size == len(r.data) {
		return false
	}
	r.data[(r.head+r.size)%len(r.data)] = val
	r.size++
	return true
}

func (r *RingBuffer) Read() (int, bool) {
	if r.size == 0 {
		return 0, false
	}
	v := r.data[r.head]
	r.head = (r.head + 1) % len(r.data)
	r.size--
	return v, true
}

func (r *RingBuffer) Len() int      { return r.size }
func (r *RingBuffer) Cap() int      { return len(r.data) }
func (r *RingBuffer) IsFull() bool  { return r.size == len(r.data) }
func (r *RingBuffer) IsEmpty() bool { return r.size == 0 }
