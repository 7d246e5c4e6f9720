// The account platform for Vitest: a route table behind a stubbed `fetch`.
import { vi } from 'vitest';

export interface PlatformCall {
  method: string;
  url: URL;
  headers: Record<string, string>;
  body: unknown;
}

type Handler = (call: PlatformCall) => { status?: number; body?: unknown } | Promise<{ status?: number; body?: unknown }>;

export class FakePlatform {
  readonly calls: PlatformCall[] = [];
  private readonly routes = new Map<string, Handler>();
  offline = false;

  constructor() {
    vi.stubGlobal('fetch', async (input: string, init: RequestInit = {}) => {
      const url = new URL(input);
      const call: PlatformCall = {
        method: init.method ?? 'GET',
        url,
        headers: (init.headers ?? {}) as Record<string, string>,
        body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      };
      this.calls.push(call);
      if (this.offline) throw new TypeError('Failed to fetch');
      const handler = this.routes.get(`${call.method} ${url.pathname}`);
      const answer = handler ? await handler(call) : { status: 404, body: { error: 'not_found', message: 'No route' } };
      const status = answer.status ?? 200;
      return new Response(answer.body === undefined ? '' : JSON.stringify(answer.body), { status });
    });
  }

  on(route: string, handler: Handler): this {
    this.routes.set(route, handler);
    return this;
  }

  callsTo(route: string): PlatformCall[] {
    return this.calls.filter((c) => `${c.method} ${c.url.pathname}` === route);
  }
}

export const userDocument = (extra: Record<string, unknown> = {}, meta: Record<string, unknown> = {}) => ({
  data: {
    id: '7',
    type: 'users',
    attributes: { id: '7', unique_id: 'u-7', email: 'ada@example.test', name: 'Ada', confirmed_at: '2026-01-01', ...extra },
  },
  meta,
});
