package linkedlist

type Node struct {
	Val  int
	Prev *Node
	Next *Node
}

type DoublyLinkedList struct {
	head, tail *Node
	n          int
}

func New() *DoublyLinkedList { return &DoublyLinkedList{} }

func (l *DoublyLinkedList) PushFront(val int) {
	n := &Node{Val: val, Next: l.head}
	if l.head != nil {
		l.head.Prev = n
	} else {
		l.tail = n
	}
	l.head = n
	l.n++
}

func (l *DoublyLinkedList) PushBack(val int) {
	n := &Node{Val: val, Prev: l.tail}
	if l.tail != nil {
		l.tail.Next = n
	} else {
		l.head = n
	}
	l.tail = n
	l.n++
}

func (l *DoublyLinkedList) PopFront() int {
	if l.head == nil {
		panic("empty list")
	}
	n := l.head
	l.head = n.Next
	if l.head != nil {
		l.head.Prev = nil
	} else {
		l.tail = nil
	}
	l.n--
	return n.Val
}

func (l *DoublyLinkedList) PopBack() int {
	if l.tail == nil {
		panic("empty list")
	}
	n := l.tail
	l.tail = n.Prev
	if l.tail != nil {
		l.tail.Next = nil
	} else {
		l.head = nil
	}
	l.n--
	return n.Val
}

func (l *DoublyLinkedList) Len() int { return l.n }

func (l *DoublyLinkedList) ToSlice() []int {
	out := []int{}
	for n := l.head; n != nil; n = n.Next {
		out = append(out, n.Val)
	}
	return out
}
