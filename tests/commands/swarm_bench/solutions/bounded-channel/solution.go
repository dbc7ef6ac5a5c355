package boundedchannel

import "sync"

type BoundedChannel struct {
	mu       sync.Mutex
	notFull  *sync.Cond
	notEmpty *sync.Cond
	buf      []int
	capacity int
	closed   bool
}

func NewBoundedChannel(capacity int) *BoundedChannel {
	c := &BoundedChannel{capacity: capacity}
	c.notFull = sync.NewCond(&c.mu)
	c.notEmpty = sync.NewCond(&c.mu)
	return c
}

func (c *BoundedChannel) Send(val int) {
	c.mu.Lock()
	defer c.mu.Unlock()
	for len(c.buf) >= c.capacity && !c.closed {
		c.notFull.Wait()
	}
	if c.closed {
		panic("send on closed channel")
	}
	c.buf = append(c.buf, val)
	c.notEmpty.Signal()
}

func (c *BoundedChannel) Receive() (int, bool) {
	c.mu.Lock()
	defer c.mu.Unlock()
	for len(c.buf) == 0 && !c.closed {
		c.notEmpty.Wait()
	}
	if len(c.buf) == 0 {
		return 0, false
	}
	v := c.buf[0]
	c.buf = c.buf[1:]
	c.notFull.Signal()
	return v, true
}

func (c *BoundedChannel) Close() {
	c.mu.Lock()
	c.closed = true
	c.mu.Unlock()
	c.notEmpty.Broadcast()
	c.notFull.Broadcast()
}

func (c *BoundedChannel) Len() int {
	c.mu.Lock()
	defer c.mu.Unlock()
	return len(c.buf)
}
