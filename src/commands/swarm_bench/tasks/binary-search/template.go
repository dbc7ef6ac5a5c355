package binarysearch

// Search returns an index of target in the ascending slice arr, or -1.
func Search(arr []int, target int) int {
	panic("not implemented")
}

// LowerBound returns the index of the first element not less than target, or len(arr).
func LowerBound(arr []int, target int) int {
	panic("not implemented")
}

// UpperBound returns the index of the first element greater than target, or len(arr).
func UpperBound(arr []int, target int) int {
	panic("not implemented")
}
