package trie

type node struct {
	children map[rune]*node
	end      bool
}

type Trie struct{ root *node }

func New() *Trie { return &Trie{root: &node{children: map[rune]*node{}}} }

func (t *Trie) Insert(word string) {
	n := t.root
	for _, r := range word {
		c, ok := n.children[r]
		if !ok {
			c = &node{children: map[rune]*node{}}
			n.children[r] = c
		}
		n = c
	}
	n.end = true
}

func (t *Trie) find(s string) *node {
	n := t.root
	for _, r := range s {
		n = n.children[r]
		if n == nil {
			return nil
		}
	}
	return n
}

func (t *Trie) Search(word string) bool {
	n := t.find(word)
	return n != nil && n.end
}

func (t *Trie) StartsWith(prefix string) bool {
	n := t.find(prefix)
	return n != nil && (n.end || len(n.children) > 0)
}

func (t *Trie) Delete(word string) bool {
	n := t.find(word)
	if n == nil || !n.end {
		return false
	}
	n.end = false
	return true
}
