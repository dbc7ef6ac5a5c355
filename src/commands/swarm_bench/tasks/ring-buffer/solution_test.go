package ringbuffer

import "testing"

func TestNewBuffer(t *testing.T) {
	r := New(3)
	if r.Len() != 0 || r.Cap() != 3 || !r.IsEmpty() || r.IsFull() {
		t.Fatal("new buffer state wrong")
	}
}

func TestWriteRead(t *testing.T) {
	r := New(2)
	r.Write(1)
	r.Write(2)
	if v, ok := r.Read(); !ok || v != 1 {
		t.Fatalf("Read = %d, %v", v, ok)
	}
}

func TestReadEmpty(t *testing.T) {
	if v, ok := New(1).Read(); ok || v != 0 {
		t.Fatalf("Read = %d, %v", v, ok)
	}
}

func TestWriteFull(t *testing.T) {
	r := New(2)
	if !r.Write(1) || !r.Write(2) || r.Write(3) || !r.IsFull() {
		t.Fatal("write on a full buffer accepted")
	}
}

func TestWrapAround(t *testing.T) {
	r := New(3)
	r.Write(1)
	r.Write(2)
	r.Write(3)
	r.Read()
	r.Read()
	r.Write(4)
	r.Write(5)
	for _, want := range []int{3, 4, 5} {
		if v, _ := r.Read(); v != want {
			t.Fatalf("Read = %d, want %d", v, want)
		}
	}
}

func TestCapacityOne(t *testing.T) {
	r := New(1)
	if !r.Write(9) || r.Write(8) {
		t.Fatal("capacity one wrong")
	}
	if v, ok := r.Read(); !ok || v != 9 || !r.IsEmpty() {
		t.Fatal("read from capacity one wrong")
	}
}

func TestFillDrain(t *testing.T) {
	r := New(4)
	for round := 0; round < 5; round++ {
		for i := 0; i < 4; i++ {
			r.Write(round*10 + i)
		}
		for i := 0; i < 4; i++ {
			if v, _ := r.Read(); v != round*10+i {
				t.Fatalf("round %d: Read = %d", round, v)
			}
		}
	}
}

func TestLenAlongTheWay(t *testing.T) {
	r := New(3)
	lens := []int{}
	r.Write(1)
	lens = append(lens, r.Len())
	r.Write(2)
	lens = append(lens, r.Len())
	r.Read()
	lens = append(lens, r.Len())
	if lens[0] != 1 || lens[1] != 2 || lens[2] != 1 {
		t.Fatalf("lengths %v", lens)
	}
}
