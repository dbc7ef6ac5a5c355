ƒasync def fetch():
    return 1

def test_a(): pass
def test(): pass
def __init__(self): pass
def __hidden(): pass
def _private(): pass
def _(): pass

class A(abc.ABC):
    x = 1
    y: int = 2
    z += 3
    print("hi")

    def m(self):
        helper()
        self.save()
        a.b.c()
        f()()
        handlers[0]()

    @property
    @functools.lru_cache
    def prop(self):
        return 1

    @cached_property
    def cp(self): pass

    @abc.abstractmethod
    def ab(self): pass

    @prop.setter
    def prop(self, v): pass

    if True:
        def cond(self): pass

def outer():
    def inner():
        yield 1
        if a and b:
            call_inner()
    yield from inner()

class Color(enum.Enum):
    RED = 1

class Meta(Base, metaclass=ABCMeta):
    pass

class Err(ValueError, KeyError):
    pass

@dataclass
class _Data(Generic[T], Dict[str, int]):
    pass

lambda x: x
module_call()
