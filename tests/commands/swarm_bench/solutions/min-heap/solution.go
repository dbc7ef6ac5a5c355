package minheap

type MinHeap struct{ data []int }

func New() *MinHeap { return &MinHeap{} }

func (h *MinHeap) Push(val int) {
	h.data = append(h.data, val)
	i := len(h.data) - 1
	for i > 0 {
		p := (i - 1) / 2
		if h.data[p] <= h.data[i] {
			break
		}
		h.data[p], h.data[i] = h.data[i], h.data[p]
		i = p
	}
}

func (h *MinHeap) Pop() int {
	if len(h.data) == 0 {
		panic("empty heap")
	}
	top := h.data[0]
	last := len(h.data) - 1
	h.data[0] = h.data[last]
	h.data = h.data[:last]
	i := 0
	for {
		l, r, m := 2*i+1, 2*i+2, i
		if l < len(h.data) && h.data[l] < h.data[m] {
			m = l
		}
		if r < len(h.data) && h.data[r] < h.data[m] {
			m = r
		}
		if m == i {
			return top
		}
		h.data[m], h.data[i] = h.data[i], h.data[m]
		i = m
	}
}

func (h *MinHeap) Peek() int {
	if len(h.data) == 0 {
		panic("empty heap")
	}
	return h.data[0]
}

func (h *MinHeap) Len() int { return len(h.data) }
