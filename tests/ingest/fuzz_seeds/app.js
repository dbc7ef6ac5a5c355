‚export const load = async () => { await get(); };

class A extends Base<T> implements I, J {
  static async run() { this.save(); helper(); handlers[0](); new Thing(); }
  get value() { return 1; }
  set value(v) {}
  #secret() {}
  private hidden() {}
  readonly r = 1;
  *gen() {}
  constructor() {}
}

abstract class Shape {
  abstract area(): number;
  describe() { return a && b || c ? 1 : x ?? y; }
}

function testParser() { if (a) {} else {} }
function tester() {}
function tset() {}
function* generatorFn() {}
var viaVar = () => {};
describe("x", () => { inside(); });
const one = () => 1, two = async () => 2;
const mixed = () => {}, g = function* () {};

@Component
class Decorated extends Base<T> implements I {
  constructor() {}
  a() {}
  b() {}
  x = 1;
  y = 2;
  z: number;
}

export interface Shape2 extends A<T>, B { area(): number; name: string; }

const enum Dir { Up = 1, Down }
enum Plain { A, B }

export type Id = string | number;
