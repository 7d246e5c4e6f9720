// What the cloud-first data services share: the cloud-then-local read and
// the pieces of reading the cloud's answers.
export type Raw = Record<string, unknown>;

/** Cloud first; on any failure the native answer (whose failure is raised). */
export async function cloudThenLocal<T>(name: string, cloud: () => Promise<T>, local: () => Promise<T>, operation?: string): Promise<T> {
  try {
    return await cloud();
  } catch (error) {
    console.warn(`[${name}] Cloud ${operation ? `${operation} ` : ''}failed, trying local:`, error);
    return local();
  }
}

/** An answer as an object; anything else reads as an empty one. */
export const asRecord = (value: unknown): Raw => (value !== null && typeof value === 'object' ? (value as Raw) : {});

/** A cloud path under one meeting, its id escaped. */
export const meetingPath = (meetingId: string, rest: string) => `/meetings/${encodeURIComponent(meetingId)}${rest}`;
