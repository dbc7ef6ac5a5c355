package toposort

import "testing"

func expectValid(t *testing.T, n int, edges [][2]int) {
	t.Helper()
	order, err := TopologicalSort(n, edges)
	if err != nil {
		t.Fatalf("unexpected error: %v", err)
	}
	if len(order) != n {
		t.Fatalf("order %v has %d nodes, want %d", order, len(order), n)
	}
	pos := map[int]int{}
	for i, v := range order {
		if _, dup := pos[v]; dup || v < 0 || v >= n {
			t.Fatalf("order %v is no permutation", order)
		}
		pos[v] = i
	}
	for _, e := range edges {
		if pos[e[0]] > pos[e[1]] {
			t.Fatalf("order %v puts %d after %d", order, e[0], e[1])
		}
	}
}

func expectCycle(t *testing.T, n int, edges [][2]int) {
	t.Helper()
	if _, err := TopologicalSort(n, edges); err == nil {
		t.Fatal("cycle not detected")
	}
}

func TestLinearChain(t *testing.T) { expectValid(t, 4, [][2]int{{0, 1}, {1, 2}, {2, 3}}) }
func TestDiamond(t *testing.T)     { expectValid(t, 4, [][2]int{{0, 1}, {0, 2}, {1, 3}, {2, 3}}) }
func TestNoEdges(t *testing.T)     { expectValid(t, 3, nil) }
func TestCycle(t *testing.T)       { expectCycle(t, 3, [][2]int{{0, 1}, {1, 2}, {2, 0}}) }
func TestSelfLoop(t *testing.T)    { expectCycle(t, 2, [][2]int{{0, 1}, {1, 1}}) }

func TestComplexGraph(t *testing.T) {
	expectValid(t, 8, [][2]int{{5, 2}, {5, 0}, {4, 0}, {4, 1}, {2, 3}, {3, 1}, {6, 7}, {7, 0}, {1, 6}})
}

func TestSingleNode(t *testing.T) { expectValid(t, 1, nil) }

func TestPartialCycle(t *testing.T) {
	expectCycle(t, 5, [][2]int{{0, 1}, {1, 2}, {2, 3}, {3, 1}, {0, 4}})
}
