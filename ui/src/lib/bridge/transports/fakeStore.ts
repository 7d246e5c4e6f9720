// The framework's store facility for the fake core: store files kept in
// memory, one resource id per file name, changes announced on "store://change".
import type { FakeCore } from './fake';

export class FakeStoreFiles {
  private readonly ids = new Map<string, number>();
  private readonly data = new Map<number, Map<string, unknown>>();
  /** Contents as last saved, per file name (what a restart would find). */
  readonly saved = new Map<string, Record<string, unknown>>();

  constructor(private readonly core: FakeCore) {
    core
      .handle('plugin:store|load', (args) => this.load(String(args.path)))
      .handle('plugin:store|get', (args) => {
        const entries = this.entries(args.rid);
        const key = String(args.key);
        return { exists: entries.has(key), value: entries.get(key) ?? null };
      })
      .handle('plugin:store|has', (args) => this.entries(args.rid).has(String(args.key)))
      .handle('plugin:store|set', (args) => {
        this.entries(args.rid).set(String(args.key), args.value);
        this.changed(Number(args.rid), String(args.key), true, args.value);
        return null;
      })
      .handle('plugin:store|delete', (args) => {
        const removed = this.entries(args.rid).delete(String(args.key));
        if (removed) this.changed(Number(args.rid), String(args.key), false, null);
        return removed;
      })
      .handle('plugin:store|save', (args) => {
        this.saved.set(this.nameOf(Number(args.rid)), Object.fromEntries(this.entries(args.rid)));
        return null;
      });
  }

  /** Puts a file in place as if it were on disk before the page started. */
  seed(name: string, contents: Record<string, unknown>): void {
    const rid = this.load(name);
    this.data.set(rid, new Map(Object.entries(contents)));
  }

  /** The file removed from disk while the page runs. */
  deleteFile(name: string): void {
    const rid = this.ids.get(name);
    if (rid !== undefined) this.data.set(rid, new Map());
    this.saved.delete(name);
  }

  private load(name: string): number {
    let rid = this.ids.get(name);
    if (rid === undefined) {
      rid = this.ids.size + 1;
      this.ids.set(name, rid);
      this.data.set(rid, new Map());
    }
    return rid;
  }

  private entries(rid: unknown): Map<string, unknown> {
    const entries = this.data.get(Number(rid));
    if (!entries) throw `Store ${String(rid)} is not open`;
    return entries;
  }

  private nameOf(rid: number): string {
    for (const [name, id] of this.ids) if (id === rid) return name;
    throw `Store ${rid} is not open`;
  }

  private changed(resourceId: number, key: string, exists: boolean, value: unknown): void {
    this.core.emit('store://change', { resourceId, key, exists, value });
  }
}
