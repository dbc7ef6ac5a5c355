package rwlock

import (
	"sync"
	"sync/atomic"
	"testing"
	"time"
)

func within(t *testing.T, d time.Duration, f func()) {
	t.Helper()
	done := make(chan struct{})
	go func() { f(); close(done) }()
	select {
	case <-done:
	case <-time.After(d):
		t.Fatal("timed out: deadlock?")
	}
}

func TestWriteLock(t *testing.T) {
	l := New()
	within(t, time.Second, func() { l.Lock(); l.Unlock(); l.Lock(); l.Unlock() })
}

func TestReadLock(t *testing.T) {
	l := New()
	within(t, time.Second, func() { l.RLock(); l.RUnlock() })
}

func TestConcurrentReaders(t *testing.T) {
	l := New()
	l.RLock()
	within(t, time.Second, func() { l.RLock(); l.RUnlock() })
	l.RUnlock()
}

func TestWriterExcludesReaders(t *testing.T) {
	l := New()
	l.Lock()
	var read int32
	go func() { l.RLock(); atomic.StoreInt32(&read, 1); l.RUnlock() }()
	time.Sleep(50 * time.Millisecond)
	if atomic.LoadInt32(&read) != 0 {
		t.Fatal("reader entered while a writer held the lock")
	}
	l.Unlock()
	time.Sleep(50 * time.Millisecond)
	if atomic.LoadInt32(&read) != 1 {
		t.Fatal("reader never entered")
	}
}

func TestReaderExcludesWriter(t *testing.T) {
	l := New()
	l.RLock()
	var wrote int32
	go func() { l.Lock(); atomic.StoreInt32(&wrote, 1); l.Unlock() }()
	time.Sleep(50 * time.Millisecond)
	if atomic.LoadInt32(&wrote) != 0 {
		t.Fatal("writer entered while a reader held the lock")
	}
	l.RUnlock()
	time.Sleep(50 * time.Millisecond)
	if atomic.LoadInt32(&wrote) != 1 {
		t.Fatal("writer never entered")
	}
}

func TestMixedNoDeadlock(t *testing.T) {
	l := New()
	within(t, 5*time.Second, func() {
		var wg sync.WaitGroup
		for i := 0; i < 20; i++ {
			wg.Add(2)
			go func() { defer wg.Done(); l.RLock(); l.RUnlock() }()
			go func() { defer wg.Done(); l.Lock(); l.Unlock() }()
		}
		wg.Wait()
	})
}

func TestWritersExclusive(t *testing.T) {
	l := New()
	var inside, bad int32
	var wg sync.WaitGroup
	for i := 0; i < 10; i++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for j := 0; j < 50; j++ {
				l.Lock()
				if atomic.AddInt32(&inside, 1) > 1 {
					atomic.StoreInt32(&bad, 1)
				}
				atomic.AddInt32(&inside, -1)
				l.Unlock()
			}
		}()
	}
	wg.Wait()
	if bad != 0 {
		t.Fatal("two writers held the lock at once")
	}
}

func TestDataIntegrity(t *testing.T) {
	l := New()
	a, b := 0, 0
	var wg sync.WaitGroup
	var broken int32
	for i := 0; i < 10; i++ {
		wg.Add(2)
		go func() {
			defer wg.Done()
			for j := 0; j < 100; j++ {
				l.Lock()
				a++
				b++
				l.Unlock()
			}
		}()
		go func() {
			defer wg.Done()
			for j := 0; j < 100; j++ {
				l.RLock()
				if a != b {
					atomic.StoreInt32(&broken, 1)
				}
				l.RUnlock()
			}
		}()
	}
	wg.Wait()
	if broken != 0 || a != 1000 {
		t.Fatalf("a = %d, b = %d, torn read %v", a, b, broken != 0)
	}
}
