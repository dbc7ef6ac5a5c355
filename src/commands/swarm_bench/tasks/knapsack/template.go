package knapsack

// Knapsack returns the largest total value of items whose weights fit in capacity, each item
// taken at most once.
func Knapsack(capacity int, weights []int, values []int) int {
	panic("not implemented")
}

// KnapsackItems returns the largest total value and the ascending 0-based indices of the items
// chosen for it.
func KnapsackItems(capacity int, weights []int, values []int) (int, []int) {
	panic("not implemented")
}
