package boundedchannel

// BoundedChannel is a thread-safe FIFO of integers with a fixed capacity.
type BoundedChannel struct{}

// NewBoundedChannel returns an empty channel holding at most capacity values.
func NewBoundedChannel(capacity int) *BoundedChannel {
	panic("not implemented")
}

// Send adds val, blocking while the channel is full; it panics after Close.
func (c *BoundedChannel) Send(val int) {
	panic("not implemented")
}

// Receive takes the oldest value, blocking while the channel is empty; it returns 0 and false
// once the channel is closed and drained.
func (c *BoundedChannel) Receive() (int, bool) {
	panic("not implemented")
}

// Close closes the channel and wakes blocked receivers.
func (c *BoundedChannel) Close() {
	panic("not implemented")
}

// Len returns the number of values waiting.
func (c *BoundedChannel) Len() int {
	panic("not implemented")
}
