package pipeline

import (
	"reflect"
	"sort"
	"testing"
)

func collect(c <-chan int) []int {
	out := []int{}
	for v := range c {
		out = append(out, v)
	}
	return out
}

func sorted(c <-chan int) []int {
	out := collect(c)
	sort.Ints(out)
	return out
}

func double(x int) int { return x * 2 }
func inc(x int) int    { return x + 1 }

func TestGenerator(t *testing.T) {
	if got := collect(Generator(1, 2, 3)); !reflect.DeepEqual(got, []int{1, 2, 3}) {
		t.Fatalf("got %v", got)
	}
}

func TestGeneratorEmpty(t *testing.T) {
	if got := collect(Generator()); len(got) != 0 {
		t.Fatalf("got %v", got)
	}
}

func TestSingleStage(t *testing.T) {
	if got := collect(Pipeline(Generator(1, 2), double)); !reflect.DeepEqual(got, []int{2, 4}) {
		t.Fatalf("got %v", got)
	}
}

func TestStagesInOrder(t *testing.T) {
	if got := collect(Pipeline(Generator(1, 2), double, inc)); !reflect.DeepEqual(got, []int{3, 5}) {
		t.Fatalf("got %v, want double then inc", got)
	}
}

func TestNoStages(t *testing.T) {
	if got := collect(Pipeline(Generator(4, 5))); !reflect.DeepEqual(got, []int{4, 5}) {
		t.Fatalf("got %v", got)
	}
}

func TestEmptyInput(t *testing.T) {
	if got := collect(Pipeline(Generator(), double)); len(got) != 0 {
		t.Fatalf("got %v", got)
	}
}

func TestMergeTwo(t *testing.T) {
	if got := sorted(Merge(Generator(1, 3), Generator(2, 4))); !reflect.DeepEqual(got, []int{1, 2, 3, 4}) {
		t.Fatalf("got %v", got)
	}
}

func TestMergeSeveral(t *testing.T) {
	var chans []<-chan int
	want := []int{}
	for i := 0; i < 10; i++ {
		chans = append(chans, Generator(i*10, i*10+1))
		want = append(want, i*10, i*10+1)
	}
	if got := sorted(Merge(chans...)); !reflect.DeepEqual(got, want) {
		t.Fatalf("got %v", got)
	}
}

func TestMergeOne(t *testing.T) {
	if got := collect(Merge(Generator(7, 8))); !reflect.DeepEqual(got, []int{7, 8}) {
		t.Fatalf("got %v", got)
	}
}

func TestMergeNone(t *testing.T) {
	if got := collect(Merge()); len(got) != 0 {
		t.Fatalf("got %v", got)
	}
}
