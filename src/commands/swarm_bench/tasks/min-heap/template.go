package minheap

// MinHeap is a heap of integers whose smallest element comes out first.
type MinHeap struct {
	// TODO: implement internal fields
}

// New returns an empty heap.
func New() *MinHeap {
	panic("not implemented")
}

// Push adds val to the heap.
func (h *MinHeap) Push(val int) {
	panic("not implemented")
}

// Pop removes and returns the smallest element; it panics when the heap is empty.
func (h *MinHeap) Pop() int {
	panic("not implemented")
}

// Peek returns the smallest element without removing it; it panics when the heap is empty.
func (h *MinHeap) Peek() int {
	panic("not implemented")
}

// Len returns the number of elements.
func (h *MinHeap) Len() int {
	panic("not implemented")
}
