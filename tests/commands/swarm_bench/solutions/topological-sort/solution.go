package toposort

import "errors"

func TopologicalSort(numNodes int, edges [][2]int) ([]int, error) {
	in := make([]int, numNodes)
	adj := make([][]int, numNodes)
	for _, e := range edges {
		adj[e[0]] = append(adj[e[0]], e[1])
		in[e[1]]++
	}
	var queue, order []int
	for i := 0; i < numNodes; i++ {
		if in[i] == 0 {
			queue = append(queue, i)
		}
	}
	for len(queue) > 0 {
		n := queue[0]
		queue = queue[1:]
		order = append(order, n)
		for _, m := range adj[n] {
			if in[m]--; in[m] == 0 {
				queue = append(queue, m)
			}
		}
	}
	if len(order) != numNodes {
		return nil, errors.New("graph has a cycle")
	}
	return order, nil
}
