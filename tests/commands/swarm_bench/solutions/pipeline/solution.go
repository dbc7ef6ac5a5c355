package pipeline

import "sync"

func Generator(nums ...int) <-chan int {
	out := make(chan int)
	go func() {
		defer close(out)
		for _, n := range nums {
			out <- n
		}
	}()
	return out
}

func Pipeline(input <-chan int, stages ...func(int) int) <-chan int {
	out := make(chan int)
	go func() {
		defer close(out)
		for v := range input {
			for _, s := range stages {
				v = s(v)
			}
			out <- v
		}
	}()
	return out
}

func Merge(channels ...<-chan int) <-chan int {
	out := make(chan int)
	var wg sync.WaitGroup
	for _, c := range channels {
		wg.Add(1)
		go func(c <-chan int) {
			defer wg.Done()
			for v := range c {
				out <- v
			}
		}(c)
	}
	go func() { wg.Wait(); close(out) }()
	return out
}
