package dijkstra

// Graph is a weighted directed graph with string node names.
type Graph struct{}

// NewGraph returns an empty graph.
func NewGraph() *Graph {
	panic("not implemented")
}

// AddEdge adds a directed edge from -> to with a non-negative weight.
func (g *Graph) AddEdge(from, to string, weight int) {
	panic("not implemented")
}

// ShortestPath returns the nodes of a shortest path from start to end and its total weight; nil
// and -1 when end cannot be reached; the one-node path and 0 when start equals end.
func (g *Graph) ShortestPath(start, end string) ([]string, int) {
	panic("not implemented")
}
