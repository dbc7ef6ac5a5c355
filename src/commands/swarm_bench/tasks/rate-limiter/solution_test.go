package ratelimiter

import (
	"sync"
	"sync/atomic"
	"testing"
	"time"
)

func TestBurstThenRefusal(t *testing.T) {
	r := NewRateLimiter(1, 3)
	for i := 0; i < 3; i++ {
		if !r.Allow() {
			t.Fatalf("Allow %d refused within the burst", i)
		}
	}
	if r.Allow() {
		t.Fatal("Allow past the burst succeeded")
	}
}

func TestRefill(t *testing.T) {
	r := NewRateLimiter(20, 1)
	r.Allow()
	time.Sleep(100 * time.Millisecond)
	if !r.Allow() {
		t.Fatal("no token after refilling")
	}
}

func TestBurstCapacity(t *testing.T) {
	r := NewRateLimiter(100, 5)
	time.Sleep(100 * time.Millisecond)
	n := 0
	for r.Allow() {
		n++
		if n > 10 {
			break
		}
	}
	if n < 5 || n > 6 {
		t.Fatalf("%d tokens after idling, want the burst of 5", n)
	}
}

func TestAllowN(t *testing.T) {
	r := NewRateLimiter(1, 5)
	if !r.AllowN(3) || !r.AllowN(2) || r.AllowN(1) {
		t.Fatal("AllowN did not take the tokens")
	}
}

func TestAllowNFailureTakesNothing(t *testing.T) {
	r := NewRateLimiter(1, 3)
	if r.AllowN(4) {
		t.Fatal("AllowN above the bucket succeeded")
	}
	if !r.AllowN(3) {
		t.Fatal("failed AllowN took tokens")
	}
}

func TestWaitOnEmpty(t *testing.T) {
	r := NewRateLimiter(10, 1)
	r.Allow()
	start := time.Now()
	r.Wait()
	if d := time.Since(start); d < 50*time.Millisecond || d > 500*time.Millisecond {
		t.Fatalf("Wait took %v", d)
	}
}

func TestWaitWithToken(t *testing.T) {
	r := NewRateLimiter(1, 1)
	start := time.Now()
	r.Wait()
	if d := time.Since(start); d > 50*time.Millisecond {
		t.Fatalf("Wait with a token took %v", d)
	}
}

func TestConcurrentAllow(t *testing.T) {
	r := NewRateLimiter(1000, 100)
	var ok int32
	var wg sync.WaitGroup
	for i := 0; i < 200; i++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			if r.Allow() {
				atomic.AddInt32(&ok, 1)
			}
		}()
	}
	wg.Wait()
	if ok < 50 || ok > 105 {
		t.Fatalf("%d concurrent Allow calls succeeded", ok)
	}
}
