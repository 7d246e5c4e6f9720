// The one error kind of the product backend's client.

export class CloudApiError extends Error {
  override readonly name = 'CloudApiError';
  constructor(
    readonly status: number,
    readonly statusText: string,
    readonly detail: string,
  ) {
    super(`API Error ${status}: ${detail}`);
  }
}

export const isCloudApiError = (error: unknown, status?: number): error is CloudApiError =>
  error instanceof Error &&
  error.name === 'CloudApiError' &&
  (status === undefined || (error as CloudApiError).status === status);

/** The detail text of a failed answer's body. */
export function detailOf(status: number, body: string): string {
  let parsed: unknown;
  try {
    parsed = body.trim() === '' ? undefined : JSON.parse(body);
  } catch {
    parsed = undefined;
  }
  if (parsed === undefined) return `HTTP ${status}`;
  if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) {
    const record = parsed as Record<string, unknown>;
    const detail = record.detail;
    if (detail !== null && typeof detail === 'object' && !Array.isArray(detail)) {
      const message = (detail as Record<string, unknown>).message;
      return typeof message === 'string' ? message : JSON.stringify(detail);
    }
    if (detail !== undefined && detail !== null) return typeof detail === 'string' ? detail : JSON.stringify(detail);
    if (typeof record.message === 'string') return record.message;
  }
  return JSON.stringify(parsed);
}
