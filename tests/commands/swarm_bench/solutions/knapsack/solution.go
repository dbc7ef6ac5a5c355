package knapsack

func Knapsack(capacity int, weights []int, values []int) int {
	v, _ := KnapsackItems(capacity, weights, values)
	return v
}

func KnapsackItems(capacity int, weights []int, values []int) (int, []int) {
	n := len(weights)
	if capacity < 0 {
		capacity = 0
	}
	dp := make([][]int, n+1)
	for i := range dp {
		dp[i] = make([]int, capacity+1)
	}
	for i := 1; i <= n; i++ {
		for c := 0; c <= capacity; c++ {
			dp[i][c] = dp[i-1][c]
			if w := weights[i-1]; w <= c && dp[i-1][c-w]+values[i-1] > dp[i][c] {
				dp[i][c] = dp[i-1][c-w] + values[i-1]
			}
		}
	}
	items := []int{}
	for i, c := n, capacity; i > 0; i-- {
		if dp[i][c] != dp[i-1][c] {
			items = append([]int{i - 1}, items...)
			c -= weights[i-1]
		}
	}
	return dp[n][capacity], items
}
