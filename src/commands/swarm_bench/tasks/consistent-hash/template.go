package consistenthash

// Ring maps keys to nodes by consistent hashing with replicas virtual nodes per node.
type Ring struct{}

// New returns an empty ring.
func New(replicas int) *Ring {
	panic("not implemented")
}

// AddNode puts node on the ring; adding a present node changes nothing.
func (r *Ring) AddNode(node string) {
	panic("not implemented")
}

// RemoveNode takes node and its virtual nodes off the ring; an absent node changes nothing.
func (r *Ring) RemoveNode(node string) {
	panic("not implemented")
}

// GetNode returns the node owning key; the empty text when the ring is empty.
func (r *Ring) GetNode(key string) string {
	panic("not implemented")
}

// Nodes returns the node names, sorted and unique.
func (r *Ring) Nodes() []string {
	panic("not implemented")
}
