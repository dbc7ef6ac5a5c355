package dijkstra

import (
	"reflect"
	"testing"
)

func pathWeight(t *testing.T, edges map[[2]string]int, path []string) int {
	t.Helper()
	total := 0
	for i := 0; i+1 < len(path); i++ {
		w, ok := edges[[2]string{path[i], path[i+1]}]
		if !ok {
			t.Fatalf("path %v uses a missing edge %s->%s", path, path[i], path[i+1])
		}
		total += w
	}
	return total
}

func build(edges map[[2]string]int) *Graph {
	g := NewGraph()
	for e, w := range edges {
		g.AddEdge(e[0], e[1], w)
	}
	return g
}

func TestSimplePath(t *testing.T) {
	g := NewGraph()
	g.AddEdge("A", "B", 3)
	path, d := g.ShortestPath("A", "B")
	if d != 3 || !reflect.DeepEqual(path, []string{"A", "B"}) {
		t.Fatalf("got %v %d", path, d)
	}
}

func TestShortestAmongAlternatives(t *testing.T) {
	g := NewGraph()
	g.AddEdge("A", "C", 10)
	g.AddEdge("A", "B", 2)
	g.AddEdge("B", "C", 3)
	path, d := g.ShortestPath("A", "C")
	if d != 5 || !reflect.DeepEqual(path, []string{"A", "B", "C"}) {
		t.Fatalf("got %v %d", path, d)
	}
}

func TestUnreachable(t *testing.T) {
	g := NewGraph()
	g.AddEdge("A", "B", 1)
	g.AddEdge("C", "D", 1)
	if path, d := g.ShortestPath("A", "D"); path != nil || d != -1 {
		t.Fatalf("got %v %d", path, d)
	}
}

func TestSameNode(t *testing.T) {
	g := NewGraph()
	g.AddEdge("A", "B", 1)
	path, d := g.ShortestPath("A", "A")
	if d != 0 || !reflect.DeepEqual(path, []string{"A"}) {
		t.Fatalf("got %v %d", path, d)
	}
}

func TestComplexGraph(t *testing.T) {
	edges := map[[2]string]int{
		{"S", "A"}: 7, {"S", "B"}: 2, {"B", "A"}: 3, {"A", "C"}: 1, {"B", "D"}: 8,
		{"C", "D"}: 2, {"D", "E"}: 1, {"C", "E"}: 6, {"S", "E"}: 20,
	}
	path, d := build(edges).ShortestPath("S", "E")
	if d != 9 || pathWeight(t, edges, path) != 9 || path[0] != "S" || path[len(path)-1] != "E" {
		t.Fatalf("got %v %d, want weight 9", path, d)
	}
}

func TestStartAbsent(t *testing.T) {
	g := NewGraph()
	g.AddEdge("A", "B", 1)
	if path, d := g.ShortestPath("Z", "B"); path != nil || d != -1 {
		t.Fatalf("got %v %d", path, d)
	}
}

func TestEquallyShortPaths(t *testing.T) {
	edges := map[[2]string]int{{"A", "B"}: 1, {"B", "D"}: 1, {"A", "C"}: 1, {"C", "D"}: 1}
	path, d := build(edges).ShortestPath("A", "D")
	if d != 2 || len(path) != 3 || pathWeight(t, edges, path) != 2 {
		t.Fatalf("got %v %d", path, d)
	}
}
