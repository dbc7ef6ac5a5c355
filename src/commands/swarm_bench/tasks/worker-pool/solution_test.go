package workerpool

import (
	"sync/atomic"
	"testing"
	"time"
)

func TestJobRuns(t *testing.T) {
	p := NewPool(2)
	var ran int32
	if err := p.Submit(func() { atomic.StoreInt32(&ran, 1) }); err != nil {
		t.Fatal(err)
	}
	p.Wait()
	if atomic.LoadInt32(&ran) != 1 {
		t.Fatal("job did not run")
	}
	p.Shutdown()
}

func TestManyJobs(t *testing.T) {
	p := NewPool(4)
	var n int64
	for i := 0; i < 1000; i++ {
		p.Submit(func() { atomic.AddInt64(&n, 1) })
	}
	p.Wait()
	if n != 1000 {
		t.Fatalf("%d jobs ran, want 1000", n)
	}
	p.Shutdown()
}

func TestWaitBlocks(t *testing.T) {
	p := NewPool(1)
	var done int32
	p.Submit(func() { time.Sleep(50 * time.Millisecond); atomic.StoreInt32(&done, 1) })
	p.Wait()
	if atomic.LoadInt32(&done) != 1 {
		t.Fatal("Wait returned before the job ended")
	}
	p.Shutdown()
}

func TestShutdownWaits(t *testing.T) {
	p := NewPool(2)
	var done int32
	for i := 0; i < 4; i++ {
		p.Submit(func() { time.Sleep(20 * time.Millisecond); atomic.AddInt32(&done, 1) })
	}
	p.Shutdown()
	if atomic.LoadInt32(&done) != 4 {
		t.Fatalf("Shutdown returned with %d of 4 jobs done", done)
	}
}

func TestSubmitAfterShutdown(t *testing.T) {
	p := NewPool(1)
	p.Shutdown()
	if err := p.Submit(func() {}); err == nil {
		t.Fatal("Submit after Shutdown succeeded")
	}
}

func TestConcurrencyLimit(t *testing.T) {
	p := NewPool(3)
	var running, peak int32
	for i := 0; i < 30; i++ {
		p.Submit(func() {
			n := atomic.AddInt32(&running, 1)
			for {
				old := atomic.LoadInt32(&peak)
				if n <= old || atomic.CompareAndSwapInt32(&peak, old, n) {
					break
				}
			}
			time.Sleep(5 * time.Millisecond)
			atomic.AddInt32(&running, -1)
		})
	}
	p.Wait()
	p.Shutdown()
	if peak > 3 {
		t.Fatalf("%d jobs ran at once with 3 workers", peak)
	}
}

func TestSingleWorker(t *testing.T) {
	p := NewPool(1)
	var order []int
	for i := 0; i < 5; i++ {
		i := i
		p.Submit(func() { order = append(order, i) })
	}
	p.Wait()
	p.Shutdown()
	if len(order) != 5 {
		t.Fatalf("%d jobs ran", len(order))
	}
}

func TestWaitTwice(t *testing.T) {
	p := NewPool(2)
	var n int32
	p.Submit(func() { atomic.AddInt32(&n, 1) })
	p.Wait()
	p.Submit(func() { atomic.AddInt32(&n, 1) })
	p.Wait()
	if atomic.LoadInt32(&n) != 2 {
		t.Fatal("second batch not waited for")
	}
	p.Shutdown()
}
