package btree

type node struct {
	keys     []int
	children []*node
}

func (n *node) leaf() bool { return len(n.children) == 0 }

type BTree struct {
	t    int
	root *node
	size int
}

func New(t int) *BTree { return &BTree{t: t} }

func (b *BTree) Search(key int) bool {
	n := b.root
	for n != nil {
		i := 0
		for i < len(n.keys) && key > n.keys[i] {
			i++
		}
		if i < len(n.keys) && n.keys[i] == key {
			return true
		}
		if n.leaf() {
			return false
		}
		n = n.children[i]
	}
	return false
}

func (b *BTree) Insert(key int) {
	if b.Search(key) {
		return
	}
	b.size++
	if b.root == nil {
		b.root = &node{keys: []int{key}}
		return
	}
	if len(b.root.keys) == 2*b.t-1 {
		r := &node{children: []*node{b.root}}
		b.split(r, 0)
		b.root = r
	}
	b.insertNonFull(b.root, key)
}

func (b *BTree) split(parent *node, i int) {
	t := b.t
	c := parent.children[i]
	right := &node{keys: append([]int{}, c.keys[t:]...)}
	if !c.leaf() {
		right.children = append([]*node{}, c.children[t:]...)
		c.children = c.children[:t]
	}
	mid := c.keys[t-1]
	c.keys = c.keys[:t-1]
	parent.keys = append(parent.keys, 0)
	copy(parent.keys[i+1:], parent.keys[i:])
	parent.keys[i] = mid
	parent.children = append(parent.children, nil)
	copy(parent.children[i+2:], parent.children[i+1:])
	parent.children[i+1] = right
}

func (b *BTree) insertNonFull(n *node, key int) {
	i := 0
	for i < len(n.keys) && key > n.keys[i] {
		i++
	}
	if n.leaf() {
		n.keys = append(n.keys, 0)
		copy(n.keys[i+1:], n.keys[i:])
		n.keys[i] = key
		return
	}
	if len(n.children[i].keys) == 2*b.t-1 {
		b.split(n, i)
		if key > n.keys[i] {
			i++
		}
	}
	b.insertNonFull(n.children[i], key)
}

func (b *BTree) Delete(key int) {
	if b.root == nil || !b.Search(key) {
		return
	}
	b.size--
	b.remove(b.root, key)
	if len(b.root.keys) == 0 {
		if b.root.leaf() {
			b.root = nil
		} else {
			b.root = b.root.children[0]
		}
	}
}

func (b *BTree) remove(n *node, key int) {
	t := b.t
	i := 0
	for i < len(n.keys) && key > n.keys[i] {
		i++
	}
	if i < len(n.keys) && n.keys[i] == key {
		if n.leaf() {
			n.keys = append(n.keys[:i], n.keys[i+1:]...)
			return
		}
		if len(n.children[i].keys) >= t {
			p := n.children[i]
			for !p.leaf() {
				p = p.children[len(p.children)-1]
			}
			pred := p.keys[len(p.keys)-1]
			n.keys[i] = pred
			b.remove(n.children[i], pred)
			return
		}
		if len(n.children[i+1].keys) >= t {
			s := n.children[i+1]
			for !s.leaf() {
				s = s.children[0]
			}
			succ := s.keys[0]
			n.keys[i] = succ
			b.remove(n.children[i+1], succ)
			return
		}
		b.merge(n, i)
		b.remove(n.children[i], key)
		return
	}
	if n.leaf() {
		return
	}
	if len(n.children[i].keys) < t {
		i = b.fill(n, i)
	}
	b.remove(n.children[i], key)
}

// fill gives child i at least t keys and returns the index of the child that now covers it.
func (b *BTree) fill(n *node, i int) int {
	t := b.t
	if i > 0 && len(n.children[i-1].keys) >= t {
		c, l := n.children[i], n.children[i-1]
		c.keys = append([]int{n.keys[i-1]}, c.keys...)
		n.keys[i-1] = l.keys[len(l.keys)-1]
		l.keys = l.keys[:len(l.keys)-1]
		if !l.leaf() {
			c.children = append([]*node{l.children[len(l.children)-1]}, c.children...)
			l.children = l.children[:len(l.children)-1]
		}
		return i
	}
	if i < len(n.children)-1 && len(n.children[i+1].keys) >= t {
		c, r := n.children[i], n.children[i+1]
		c.keys = append(c.keys, n.keys[i])
		n.keys[i] = r.keys[0]
		r.keys = r.keys[1:]
		if !r.leaf() {
			c.children = append(c.children, r.children[0])
			r.children = r.children[1:]
		}
		return i
	}
	if i < len(n.children)-1 {
		b.merge(n, i)
		return i
	}
	b.merge(n, i-1)
	return i - 1
}

func (b *BTree) merge(n *node, i int) {
	l, r := n.children[i], n.children[i+1]
	l.keys = append(append(l.keys, n.keys[i]), r.keys...)
	l.children = append(l.children, r.children...)
	n.keys = append(n.keys[:i], n.keys[i+1:]...)
	n.children = append(n.children[:i+1], n.children[i+2:]...)
}

func (b *BTree) InOrder() []int {
	out := []int{}
	var walk func(n *node)
	walk = func(n *node) {
		if n == nil {
			return
		}
		for i, k := range n.keys {
			if !n.leaf() {
				walk(n.children[i])
			}
			out = append(out, k)
		}
		if !n.leaf() {
			walk(n.children[len(n.children)-1])
		}
	}
	walk(b.root)
	return out
}

func (b *BTree) Height() int {
	h := 0
	for n := b.root; n != nil; h++ {
		if n.leaf() {
			return h + 1
		}
		n = n.children[0]
	}
	return h
}

func (b *BTree) Size() int { return b.size }
