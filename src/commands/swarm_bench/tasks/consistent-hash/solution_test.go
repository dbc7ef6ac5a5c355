package consistenthash

import (
	"fmt"
	"reflect"
	"testing"
)

func TestAddAndGet(t *testing.T) {
	r := New(10)
	r.AddNode("a")
	r.AddNode("b")
	if n := r.GetNode("key"); n != "a" && n != "b" {
		t.Fatalf("GetNode = %q", n)
	}
}

func TestStableMapping(t *testing.T) {
	r := New(20)
	r.AddNode("a")
	r.AddNode("b")
	r.AddNode("c")
	for i := 0; i < 100; i++ {
		k := fmt.Sprint("k", i)
		if r.GetNode(k) != r.GetNode(k) {
			t.Fatalf("mapping of %s changed", k)
		}
	}
}

func TestEmptyRing(t *testing.T) {
	if n := New(5).GetNode("x"); n != "" {
		t.Fatalf("GetNode on an empty ring = %q", n)
	}
}

func TestNodes(t *testing.T) {
	r := New(3)
	r.AddNode("c")
	r.AddNode("a")
	r.AddNode("b")
	if got := r.Nodes(); !reflect.DeepEqual(got, []string{"a", "b", "c"}) {
		t.Fatalf("Nodes = %v", got)
	}
}

func TestRemoveNode(t *testing.T) {
	r := New(50)
	for _, n := range []string{"a", "b", "c"} {
		r.AddNode(n)
	}
	before := map[string]string{}
	for i := 0; i < 300; i++ {
		k := fmt.Sprint("key-", i)
		before[k] = r.GetNode(k)
	}
	r.RemoveNode("b")
	kept := 0
	for k, old := range before {
		now := r.GetNode(k)
		if now == "b" {
			t.Fatalf("%s still maps to the removed node", k)
		}
		if old != "b" && now == old {
			kept++
		}
	}
	if kept == 0 {
		t.Fatal("no key kept its node")
	}
}

func TestDistribution(t *testing.T) {
	r := New(100)
	r.AddNode("a")
	r.AddNode("b")
	counts := map[string]int{}
	for i := 0; i < 1000; i++ {
		counts[r.GetNode(fmt.Sprint("item", i))]++
	}
	if counts["a"] == 0 || counts["b"] == 0 {
		t.Fatalf("counts %v", counts)
	}
}

func TestAddTwice(t *testing.T) {
	r := New(5)
	r.AddNode("a")
	r.AddNode("a")
	if got := r.Nodes(); len(got) != 1 {
		t.Fatalf("Nodes = %v", got)
	}
	r.RemoveNode("a")
	if r.GetNode("x") != "" {
		t.Fatal("node left after removing it once")
	}
}

func TestRemoveAbsent(t *testing.T) {
	r := New(5)
	r.AddNode("a")
	r.RemoveNode("zzz")
	if r.GetNode("k") != "a" || len(r.Nodes()) != 1 {
		t.Fatal("removing an absent node changed the ring")
	}
}

func TestSingleNodeOwnsAll(t *testing.T) {
	r := New(10)
	r.AddNode("only")
	for i := 0; i < 50; i++ {
		if r.GetNode(fmt.Sprint(i)) != "only" {
			t.Fatal("key not on the only node")
		}
	}
}
