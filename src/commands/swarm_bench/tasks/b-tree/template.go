package btree

// BTree is a B-tree of distinct integer keys with minimum degree t: every node holds at most
// 2t-1 keys, every node but the root at least t-1, all leaves are at one depth and the keys of
// a node are sorted. Inserting a present key changes nothing.
type BTree struct {
	// TODO: implement internal fields
}

// New returns an empty tree of minimum degree t (t >= 2).
func New(t int) *BTree {
	panic("not implemented")
}

// Insert adds key.
func (b *BTree) Insert(key int) {
	panic("not implemented")
}

// Search reports whether key is in the tree.
func (b *BTree) Search(key int) bool {
	panic("not implemented")
}

// Delete removes key, merging or redistributing keys to keep the properties; an absent key
// changes nothing.
func (b *BTree) Delete(key int) {
	panic("not implemented")
}

// InOrder returns the keys in ascending order.
func (b *BTree) InOrder() []int {
	panic("not implemented")
}

// Height returns 0 for an empty tree, 1 for a tree that is only its root.
func (b *BTree) Height() int {
	panic("not implemented")
}

// Size returns the number of keys.
func (b *BTree) Size() int {
	panic("not implemented")
}
