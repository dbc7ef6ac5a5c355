package mergesort

// Sort returns a new slice holding the values of arr in ascending order; arr is not changed.
func Sort(arr []int) []int {
	panic("not implemented")
}

// SortInPlace sorts arr in ascending order.
func SortInPlace(arr []int) {
	panic("not implemented")
}
