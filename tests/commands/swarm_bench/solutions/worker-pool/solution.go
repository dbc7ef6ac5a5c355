package workerpool

import (
	"errors"
	"sync"
)

type Pool struct {
	mu      sync.Mutex
	jobs    chan func()
	pending sync.WaitGroup
	workers sync.WaitGroup
	closed  bool
}

func NewPool(workers int) *Pool {
	p := &Pool{jobs: make(chan func(), 64)}
	for i := 0; i < workers; i++ {
		p.workers.Add(1)
		go func() {
			defer p.workers.Done()
			for fn := range p.jobs {
				fn()
				p.pending.Done()
			}
		}()
	}
	return p
}

func (p *Pool) Submit(fn func()) error {
	p.mu.Lock()
	defer p.mu.Unlock()
	if p.closed {
		return errors.New("pool is shut down")
	}
	p.pending.Add(1)
	p.jobs <- fn
	return nil
}

func (p *Pool) Wait() { p.pending.Wait() }

func (p *Pool) Shutdown() {
	p.mu.Lock()
	if !p.closed {
		p.closed = true
		close(p.jobs)
	}
	p.mu.Unlock()
	p.workers.Wait()
}
