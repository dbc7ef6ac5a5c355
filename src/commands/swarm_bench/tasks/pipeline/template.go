package pipeline

// Generator emits nums in order on the returned channel, then closes it.
func Generator(nums ...int) <-chan int {
	panic("not implemented")
}

// Pipeline applies stages in order to every value of input; the output closes after input does.
func Pipeline(input <-chan int, stages ...func(int) int) <-chan int {
	panic("not implemented")
}

// Merge forwards the values of every channel in any order and closes once all are closed.
func Merge(channels ...<-chan int) <-chan int {
	panic("not implemented")
}
