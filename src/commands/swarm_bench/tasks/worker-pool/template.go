package workerpool

// Pool runs submitted functions on a fixed number of workers.
type Pool struct{}

// NewPool starts workers goroutines at once.
func NewPool(workers int) *Pool {
	panic("not implemented")
}

// Submit queues fn for a worker; it returns an error after Shutdown.
func (p *Pool) Submit(fn func()) error {
	panic("not implemented")
}

// Wait blocks until every submitted function has finished.
func (p *Pool) Wait() {
	panic("not implemented")
}

// Shutdown waits for the submitted functions and stops the workers.
func (p *Pool) Shutdown() {
	panic("not implemented")
}
