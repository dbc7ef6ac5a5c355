package mergesort

func Sort(arr []int) []int {
	out := append([]int{}, arr...)
	SortInPlace(out)
	return out
}

func SortInPlace(arr []int) {
	if len(arr) < 2 {
		return
	}
	mid := len(arr) / 2
	left := Sort(arr[:mid])
	right := Sort(arr[mid:])
	i, j := 0, 0
	for k := range arr {
		if j >= len(right) || (i < len(left) && left[i] <= right[j]) {
			arr[k] = left[i]
			i++
		} else {
			arr[k] = right[j]
			j++
		}
	}
}
