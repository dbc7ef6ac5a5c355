package ahocorasick

import "sort"

type Match struct {
	Pattern string
	Start   int
}

type state struct {
	next   map[byte]int
	fail   int
	dict   int   // nearest state on the failure chain that ends a pattern, or -1
	output []int // pattern indices ending here
}

type Automaton struct {
	patterns []string
	states   []state
}

func New(patterns []string) *Automaton {
	a := &Automaton{patterns: patterns, states: []state{{next: map[byte]int{}, dict: -1}}}
	for pi, p := range patterns {
		if p == "" {
			continue
		}
		s := 0
		for i := 0; i < len(p); i++ {
			n, ok := a.states[s].next[p[i]]
			if !ok {
				a.states = append(a.states, state{next: map[byte]int{}, dict: -1})
				n = len(a.states) - 1
				a.states[s].next[p[i]] = n
			}
			s = n
		}
		a.states[s].output = append(a.states[s].output, pi)
	}
	queue := []int{}
	for _, n := range a.states[0].next {
		queue = append(queue, n)
	}
	for len(queue) > 0 {
		s := queue[0]
		queue = queue[1:]
		for c, n := range a.states[s].next {
			f := a.states[s].fail
			for f != 0 {
				if _, ok := a.states[f].next[c]; ok {
					break
				}
				f = a.states[f].fail
			}
			if m, ok := a.states[f].next[c]; ok && m != n {
				a.states[n].fail = m
			}
			fs := a.states[n].fail
			if len(a.states[fs].output) > 0 {
				a.states[n].dict = fs
			} else {
				a.states[n].dict = a.states[fs].dict
			}
			queue = append(queue, n)
		}
	}
	return a
}

func (a *Automaton) Search(text string) []Match {
	out := []Match{}
	s := 0
	for i := 0; i < len(text); i++ {
		for s != 0 {
			if _, ok := a.states[s].next[text[i]]; ok {
				break
			}
			s = a.states[s].fail
		}
		if n, ok := a.states[s].next[text[i]]; ok {
			s = n
		}
		for d := s; d > 0; d = a.states[d].dict {
			for _, pi := range a.states[d].output {
				p := a.patterns[pi]
				out = append(out, Match{p, i - len(p) + 1})
			}
		}
	}
	sort.SliceStable(out, func(i, j int) bool {
		x, y := out[i], out[j]
		if x.Start != y.Start {
			return x.Start < y.Start
		}
		if len(x.Pattern) != len(y.Pattern) {
			return len(x.Pattern) < len(y.Pattern)
		}
		return x.Pattern < y.Pattern
	})
	return out
}
