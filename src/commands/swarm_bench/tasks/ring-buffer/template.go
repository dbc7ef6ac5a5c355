package ringbuffer

// RingBuffer is a fixed-size circular FIFO of integers.
type RingBuffer struct{}

// New returns an empty buffer of the given capacity.
func New(capacity int) *RingBuffer {
	panic("not implemented")
}

// Write appends val; false when the buffer is full.
func (r *RingBuffer) Write(val int) bool {
	panic("not implemented")
}

// Read removes and returns the oldest value; 0 and false when empty.
func (r *RingBuffer) Read() (int, bool) {
	panic("not implemented")
}

// Len returns the number of values held.
func (r *RingBuffer) Len() int {
	panic("not implemented")
}

// Cap returns the capacity.
func (r *RingBuffer) Cap() int {
	panic("not implemented")
}

// IsFull reports whether Len equals Cap.
func (r *RingBuffer) IsFull() bool {
	panic("not implemented")
}

// IsEmpty reports whether the buffer holds no value.
func (r *RingBuffer) IsEmpty() bool {
	panic("not implemented")
}
