package boundedchannel

import (
	"sync"
	"testing"
	"time"
)

func TestSendReceive(t *testing.T) {
	c := NewBoundedChannel(2)
	c.Send(7)
	if v, ok := c.Receive(); !ok || v != 7 {
		t.Fatalf("Receive = %d, %v", v, ok)
	}
}

func TestLen(t *testing.T) {
	c := NewBoundedChannel(3)
	c.Send(1)
	c.Send(2)
	if c.Len() != 2 {
		t.Fatalf("Len = %d", c.Len())
	}
	c.Receive()
	if c.Len() != 1 {
		t.Fatalf("Len = %d", c.Len())
	}
}

func TestBlocksWhenFull(t *testing.T) {
	c := NewBoundedChannel(1)
	c.Send(1)
	sent := make(chan struct{})
	go func() { c.Send(2); close(sent) }()
	select {
	case <-sent:
		t.Fatal("Send on a full channel did not block")
	case <-time.After(50 * time.Millisecond):
	}
	c.Receive()
	select {
	case <-sent:
	case <-time.After(2 * time.Second):
		t.Fatal("Send stayed blocked after a Receive")
	}
}

func TestBlocksWhenEmpty(t *testing.T) {
	c := NewBoundedChannel(1)
	got := make(chan int)
	go func() { v, _ := c.Receive(); got <- v }()
	select {
	case <-got:
		t.Fatal("Receive on an empty channel did not block")
	case <-time.After(50 * time.Millisecond):
	}
	c.Send(5)
	select {
	case v := <-got:
		if v != 5 {
			t.Fatalf("got %d", v)
		}
	case <-time.After(2 * time.Second):
		t.Fatal("Receive stayed blocked after a Send")
	}
}

func TestCloseThenDrain(t *testing.T) {
	c := NewBoundedChannel(3)
	c.Send(1)
	c.Send(2)
	c.Close()
	if v, ok := c.Receive(); !ok || v != 1 {
		t.Fatal("first value lost")
	}
	if v, ok := c.Receive(); !ok || v != 2 {
		t.Fatal("second value lost")
	}
	if v, ok := c.Receive(); ok || v != 0 {
		t.Fatal("closed and drained channel still gives values")
	}
	defer func() {
		if recover() == nil {
			t.Fatal("Send after Close did not panic")
		}
	}()
	c.Send(3)
}

func TestCloseWakesReceiver(t *testing.T) {
	c := NewBoundedChannel(1)
	done := make(chan bool)
	go func() { _, ok := c.Receive(); done <- ok }()
	time.Sleep(20 * time.Millisecond)
	c.Close()
	select {
	case ok := <-done:
		if ok {
			t.Fatal("Receive on a closed channel reported a value")
		}
	case <-time.After(2 * time.Second):
		t.Fatal("Close did not wake the receiver")
	}
}

func TestConcurrent(t *testing.T) {
	c := NewBoundedChannel(4)
	const senders, each = 8, 200
	var wg sync.WaitGroup
	for s := 0; s < senders; s++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for i := 0; i < each; i++ {
				c.Send(1)
			}
		}()
	}
	total := make(chan int)
	for r := 0; r < 4; r++ {
		go func() {
			sum := 0
			for {
				v, ok := c.Receive()
				if !ok {
					total <- sum
					return
				}
				sum += v
			}
		}()
	}
	wg.Wait()
	c.Close()
	sum := 0
	for r := 0; r < 4; r++ {
		sum += <-total
	}
	if sum != senders*each {
		t.Fatalf("received %d values, want %d", sum, senders*each)
	}
}

func TestFIFO(t *testing.T) {
	c := NewBoundedChannel(5)
	for i := 0; i < 5; i++ {
		c.Send(i)
	}
	for i := 0; i < 5; i++ {
		if v, _ := c.Receive(); v != i {
			t.Fatalf("got %d, want %d", v, i)
		}
	}
}
