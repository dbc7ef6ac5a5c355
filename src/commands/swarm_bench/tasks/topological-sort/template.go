package toposort

// TopologicalSort orders the nodes 0..numNodes-1 so that for every edge {a, b} node a comes
// before node b; it returns an error when the graph has a cycle.
func TopologicalSort(numNodes int, edges [][2]int) ([]int, error) {
	panic("not implemented")
}
