package rope

// Rope is an immutable text held as a balanced binary tree: leaves hold fragments, inner nodes
// the length of their left subtree. Every operation leaves its receiver unchanged and returns
// new ropes.
type Rope struct {
	// TODO: implement internal fields
}

// New returns a rope of s; text over 64 bytes is split into balanced leaves.
func New(s string) *Rope {
	panic("not implemented")
}

// Len returns the length in bytes.
func (r *Rope) Len() int {
	panic("not implemented")
}

// Index returns the byte at i; it panics when i is out of range.
func (r *Rope) Index(i int) byte {
	panic("not implemented")
}

// String returns the whole text.
func (r *Rope) String() string {
	panic("not implemented")
}

// Concat returns the text of r followed by other.
func (r *Rope) Concat(other *Rope) *Rope {
	panic("not implemented")
}

// Split returns the bytes before i and from i on; it panics unless 0 <= i <= Len.
func (r *Rope) Split(i int) (*Rope, *Rope) {
	panic("not implemented")
}

// Insert returns the text with s inserted before byte i.
func (r *Rope) Insert(i int, s string) *Rope {
	panic("not implemented")
}

// Delete returns the text without the bytes from i up to but not including j; it panics on a
// bad range.
func (r *Rope) Delete(i, j int) *Rope {
	panic("not implemented")
}

// Substring returns the bytes from i up to but not including j.
func (r *Rope) Substring(i, j int) string {
	panic("not implemented")
}
