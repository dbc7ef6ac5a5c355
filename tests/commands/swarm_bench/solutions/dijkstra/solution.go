package dijkstra

type edge struct {
	to string
	w  int
}

type Graph struct{ adj map[string][]edge }

func NewGraph() *Graph { return &Graph{adj: map[string][]edge{}} }

func (g *Graph) AddEdge(from, to string, weight int) {
	g.adj[from] = append(g.adj[from], edge{to, weight})
	if _, ok := g.adj[to]; !ok {
		g.adj[to] = nil
	}
}

func (g *Graph) ShortestPath(start, end string) ([]string, int) {
	if _, ok := g.adj[start]; !ok {
		return nil, -1
	}
	dist := map[string]int{start: 0}
	prev := map[string]string{}
	done := map[string]bool{}
	for {
		u, best := "", -1
		for n, d := range dist {
			if !done[n] && (best < 0 || d < best) {
				u, best = n, d
			}
		}
		if best < 0 {
			break
		}
		done[u] = true
		for _, e := range g.adj[u] {
			if d, ok := dist[e.to]; !ok || best+e.w < d {
				dist[e.to] = best + e.w
				prev[e.to] = u
			}
		}
	}
	d, ok := dist[end]
	if !ok {
		return nil, -1
	}
	path := []string{end}
	for n := end; n != start; {
		n = prev[n]
		path = append([]string{n}, path...)
	}
	return path, d
}
