package linkedlist

// Node is one element of the list.
type Node struct {
	Val  int
	Prev *Node
	Next *Node
}

// DoublyLinkedList is a list of integers open at both ends.
type DoublyLinkedList struct {
	// TODO: implement internal fields
}

// New returns an empty list.
func New() *DoublyLinkedList {
	panic("not implemented")
}

// PushFront adds val at the front.
func (l *DoublyLinkedList) PushFront(val int) {
	panic("not implemented")
}

// PushBack adds val at the back.
func (l *DoublyLinkedList) PushBack(val int) {
	panic("not implemented")
}

// PopFront removes and returns the front value; it panics when the list is empty.
func (l *DoublyLinkedList) PopFront() int {
	panic("not implemented")
}

// PopBack removes and returns the back value; it panics when the list is empty.
func (l *DoublyLinkedList) PopBack() int {
	panic("not implemented")
}

// Len returns the number of values.
func (l *DoublyLinkedList) Len() int {
	panic("not implemented")
}

// ToSlice returns the values from front to back.
func (l *DoublyLinkedList) ToSlice() []int {
	panic("not implemented")
}
