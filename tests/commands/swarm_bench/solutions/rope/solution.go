package rope

import "strings"

const leafSize = 64

type Rope struct {
	leaf        string
	left, right *Rope
	weight      int // length of the left subtree
	length      int
}

func build(s string) *Rope {
	if len(s) <= leafSize {
		return &Rope{leaf: s, length: len(s)}
	}
	mid := len(s) / 2
	return join(build(s[:mid]), build(s[mid:]))
}

func join(a, b *Rope) *Rope {
	if a.length == 0 {
		return b
	}
	if b.length == 0 {
		return a
	}
	return &Rope{left: a, right: b, weight: a.length, length: a.length + b.length}
}

func New(s string) *Rope { return build(s) }

func (r *Rope) Len() int { return r.length }

func (r *Rope) Index(i int) byte {
	if i < 0 || i >= r.length {
		panic("index out of range")
	}
	n := r
	for n.left != nil {
		if i < n.weight {
			n = n.left
		} else {
			i -= n.weight
			n = n.right
		}
	}
	return n.leaf[i]
}

func (r *Rope) write(b *strings.Builder) {
	if r.left == nil {
		b.WriteString(r.leaf)
		return
	}
	r.left.write(b)
	r.right.write(b)
}

func (r *Rope) String() string {
	var b strings.Builder
	r.write(&b)
	return b.String()
}

// Concat rebuilds when the result is small, so many tiny concats do not grow a deep tree.
func (r *Rope) Concat(other *Rope) *Rope {
	if r.length+other.length <= leafSize {
		return build(r.String() + other.String())
	}
	return join(r, other)
}

func (r *Rope) Split(i int) (*Rope, *Rope) {
	if i < 0 || i > r.length {
		panic("split index out of range")
	}
	if r.left == nil {
		return build(r.leaf[:i]), build(r.leaf[i:])
	}
	if i < r.weight {
		a, b := r.left.Split(i)
		return a, join(b, r.right)
	}
	a, b := r.right.Split(i - r.weight)
	return join(r.left, a), b
}

func (r *Rope) Insert(i int, s string) *Rope {
	a, b := r.Split(i)
	return a.Concat(New(s)).Concat(b)
}

func (r *Rope) Delete(i, j int) *Rope {
	if i < 0 || j < i || j > r.length {
		panic("bad delete range")
	}
	a, rest := r.Split(i)
	_, b := rest.Split(j - i)
	return a.Concat(b)
}

func (r *Rope) Substring(i, j int) string {
	if i < 0 || j < i || j > r.length {
		panic("bad substring range")
	}
	_, rest := r.Split(i)
	mid, _ := rest.Split(j - i)
	return mid.String()
}
