package ratelimiter

// RateLimiter is a token bucket refilled at rate tokens per second up to burst tokens; it starts
// full.
type RateLimiter struct{}

// NewRateLimiter returns a full bucket.
func NewRateLimiter(rate float64, burst int) *RateLimiter {
	panic("not implemented")
}

// Allow takes one token if there is one.
func (r *RateLimiter) Allow() bool {
	panic("not implemented")
}

// Wait blocks until a token is available, then takes it.
func (r *RateLimiter) Wait() {
	panic("not implemented")
}

// AllowN takes n tokens if there are n, or none.
func (r *RateLimiter) AllowN(n int) bool {
	panic("not implemented")
}
