€pub(crate) const unsafe fn raw() {}

fn with_block() {
    unsafe { do_it(); }
}

fn in_closure() {
    let f = || unsafe { x() };
}

extern "C" fn c_abi() {}

extern "system" fn sys_abi() {}

extern fn no_abi() {}

#[test]
#[should_panic]
fn panics() {}

#[tokio::test]
fn not_a_test() {}

mod tests {
    #[test]
    fn it_works() {
        assert!(true);
    }
}

#[derive(Debug, Clone,)]
#[repr(C)]
pub struct Point { pub x: i32, y: i32 }

#[inline]
/// docs
#[must_use]
fn doc_between() {}

struct Wrapper<T>(T);

impl<T> Wrapper<T> {
    fn show(&self) { self.inner(); helper(); std::mem::swap(a, b); x.parse::<u8>(); (self.f)(); println!("x"); }
}

impl fmt::Display for Point {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { Ok(()) }
}

impl From<u8> for Point {
    fn from(v: u8) -> Self { todo!() }
}

pub unsafe trait Tr {
    fn a() {}
    fn b() {}
    fn c();
}

fn branchy(a: bool, b: bool, c: bool) -> Result<(), E> {
    if a && b || c {}
    let v = f()?;
    fn nested() { if x {} inner(); }
    Ok(())
}

struct Unit;
pub struct Tuple(pub i32, u8);
struct Empty {}

enum Three { A, B, C }

union U { a: u32, b: f32 }

pub type Res<T> = Result<T, E>;

macro_rules! m { () => { fn hidden() {} } }
