package binarysearch

func LowerBound(arr []int, target int) int {
	lo, hi := 0, len(arr)
	for lo < hi {
		m := (lo + hi) / 2
		if arr[m] < target {
			lo = m + 1
		} else {
			hi = m
		}
	}
	return lo
}

func UpperBound(arr []int, target int) int {
	lo, hi := 0, len(arr)
	for lo < hi {
		m := (lo + hi) / 2
		if arr[m] <= target {
			lo = m + 1
		} else {
			hi = m
		}
	}
	return lo
}

func Search(arr []int, target int) int {
	i := LowerBound(arr, target)
	if i < len(arr) && arr[i] == target {
		return i
	}
	return -1
}
