// The product backend for Vitest: a route table behind the fake core's
// `cloud_request`, answering like the native proxy ({status, body}).
import type { FakeCore } from '../../bridge/transports/fake';
import { installCloudAuth, resetCloudClientForTests } from '../cloudClient';

export interface CloudCall {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
  token: string;
}

type Handler = (call: CloudCall) => { status: number; body?: unknown } | unknown;

export class FakeCloud {
  readonly calls: CloudCall[] = [];
  private readonly routes = new Map<string, Handler>();
  down = false;

  constructor(core: FakeCore) {
    resetCloudClientForTests(async () => {});
    installCloudAuth({ accessToken: () => 'tok', renew: async () => 'tok-2', signedIn: () => true });
    core.handle('cloud_request', (args) => {
      const url = new URL(String(args.url));
      const path = url.pathname.replace(/^\/api\/v1/, '');
      const call: CloudCall = {
        method: String(args.method),
        path,
        query: url.searchParams,
        body: typeof args.body === 'string' ? JSON.parse(args.body) : null,
        token: String(args.authToken),
      };
      this.calls.push(call);
      if (this.down) throw new Error('Cloud request failed: connection refused');
      const handler = this.routes.get(`${call.method} ${path}`);
      if (!handler) return { status: 404, body: '{"detail":"Not found"}' };
      const answer = handler(call);
      const shaped =
        answer !== null && typeof answer === 'object' && 'status' in answer
          ? (answer as { status: number; body?: unknown })
          : { status: 200, body: answer };
      return { status: shaped.status, body: shaped.body === undefined ? '' : JSON.stringify(shaped.body) };
    });
  }

  on(route: string, handler: Handler): this {
    this.routes.set(route, handler);
    return this;
  }

  callsTo(route: string): CloudCall[] {
    return this.calls.filter((c) => `${c.method} ${c.path}` === route);
  }
}
