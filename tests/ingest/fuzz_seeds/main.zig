„const std = @import("std");

pub fn main() void {
    return;
}

pub export fn exported() void {}

inline fn inl() void {}

fn generic(comptime T: type, x: T) void {
    const y = @intCast(x);
    _ = y;
}

fn assembly() void {
    asm volatile ("nop");
}

fn safe() void {
    const m = @import("std");
    _ = @as(u8, 1);
}

fn branchy(a: bool, b: bool, c: bool) !void {
    if (a and b or c) {}
    const v = x orelse 1;
    const w = f() catch 0;
    switch (v) {
        1 => {},
        else => {},
    }
    std.debug.print("x", .{});
    helper();
}

test "adds numbers" {
    add(1, 2);
}

test {
    _ = 1;
}

pub const Point = extern struct {
    x: i32,
    y: i32,
    pub fn len(self: Point) i32 { return self.x; }
    const Inner = struct { a: u8 };
};

const Color = enum { red, green, blue };

fn make() type {
    return struct { x: u8 };
}

extern fn proto() void;
